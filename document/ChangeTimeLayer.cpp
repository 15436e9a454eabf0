/*
 * Keeps stored times aligned with the text as Shift follows edits, lets Stamp overwrite a range
 * with the current timer reading, and finds the newest time among the runs a range touches.
 */
#include "document/ChangeTimeLayer.h"

#include <algorithm>

ChangeTimeLayer::ChangeTimeLayer(int64_t length) : m_times(length, 0u) { m_timer.start(); }

ChangeTimeLayer::~ChangeTimeLayer() = default;

void ChangeTimeLayer::Shift(int64_t position, int64_t delta)
{
    if (delta > 0)
        m_times.InsertSpace(position, delta, 1);
    else if (delta < 0)
        m_times.DeleteRange(position, -delta);
}

uint32_t ChangeTimeLayer::Now() const { return uint32_t(m_timer.elapsed() >> 3); }

void ChangeTimeLayer::Stamp(int64_t start, int64_t length) { m_times.FillRange(start, Now(), length); }

int64_t ChangeTimeLayer::TimeOfRange(int64_t from, int64_t to) const
{
    const int runs = m_times.Runs();
    // Runs never stamped hold 0, so they yield the base alone; a stored 125 with base 1000 yields
    // 2000.
    uint32_t latest = 0;
    for (int run = int(m_times.RunFromPosition(from)); run < runs; ++run) {
        latest = std::max(latest, m_times.ValueOfRun(run));
        if (m_times.RunEnd(run) >= to)
            break;
    }
    return int64_t(latest) * 8 + m_base;
}
