#pragma once
// When each range of a document's text was last rewritten, for the timestamp margin of
// terminal-fed documents. Times are stored per position in units of 8 ms of a timer started with
// the layer; base and limit turn them into milliseconds of the caller's clock (base = that clock
// minus the timer's elapsed time when it was given).
//
// GUI thread only.

#include "document/SkipRunStyles.h"

#include <QElapsedTimer>

#include <cstdint>

class ChangeTimeLayer
{
public:
    // Every position of [0, length) starts at time 0; the timer starts now.
    explicit ChangeTimeLayer(int64_t length);
    ~ChangeTimeLayer();
    ChangeTimeLayer(const ChangeTimeLayer&) = delete;
    ChangeTimeLayer& operator=(const ChangeTimeLayer&) = delete;

    // Follows a text change: delta > 0 inserts delta positions at position, joining the run that
    // holds it; delta < 0 removes -delta positions.
    void Shift(int64_t position, int64_t delta);

    // The timer's elapsed time in stored units (milliseconds shifted right by 3).
    uint32_t Now() const;
    // Gives [start, start + length) the time Now().
    void Stamp(int64_t start, int64_t length);
    void Fill(int64_t start, int64_t length, uint32_t units) { m_times.FillRange(start, units, length); }

    // base = milliseconds - elapsed; limit likewise.
    void SetBase(int64_t milliseconds) { m_base = milliseconds - m_timer.elapsed(); }
    void SetLimit(int64_t milliseconds) { m_limit = milliseconds - m_timer.elapsed(); }
    int64_t Base() const { return m_base; }
    int64_t Limit() const { return m_limit; }

    // The time of [from, to) in the caller's milliseconds: the largest stored time from the run
    // holding from up to the first run that reaches to, times 8, plus the base.
    int64_t TimeOfRange(int64_t from, int64_t to) const;

    const Uint32SkipRunStyles& Times() const { return m_times; }

private:
    Uint32SkipRunStyles m_times;
    QElapsedTimer m_timer;
    int64_t m_base = 0;
    int64_t m_limit = 0;
};
