#pragma once
#include <QByteArray>

#include <cstdint>

// Compact integer streams.
//
// Prefix varint of an unsigned 64-bit value v, with b the bit length of (v | 1):
// - b <= 56: k = (b - 1) / 7; the k + 1 low bytes, little-endian, of ((v << 1) | 1) << k.
//   The first byte ends in k zero bits and a one bit: 0 -> 01, 127 -> FF, 128 -> 02 02.
// - b > 56: the byte 00 followed by the 8 bytes of v, little-endian.
// Zigzag maps signed values to unsigned ones (0, -1, 1, -2 -> 0, 1, 2, 3) so that small
// magnitudes of either sign stay short.

void writePrefixVarint(uint64_t value, QByteArray& bytes);
// Reads one varint at offset and advances it. A varint cut short by the end of the bytes
// reads the bytes that are there and leaves offset at the end; at or past the end it reads 0.
int64_t readPrefixVarint(const QByteArray& bytes, int& offset);

inline uint64_t zigzagEncode(int64_t value) noexcept
{
    return (uint64_t(value) << 1) ^ uint64_t(value >> 63);
}
inline int64_t zigzagDecode(uint64_t value) noexcept
{
    return int64_t(value >> 1) ^ -int64_t(value & 1);
}
inline void writeZigzagVarint(int64_t value, QByteArray& bytes)
{
    writePrefixVarint(zigzagEncode(value), bytes);
}

// Writes a run-length delta stream: entries of one varint delta (zigzag-mapped unless in
// unsigned mode), optionally followed by the byte 00 and a varint repeat count. Values are the
// running sums of the deltas, starting from 0.
class VarintRunWriter
{
public:
    // Unsigned mode writes deltas unmapped; choose it before use. It survives reset().
    void setUnsigned(bool on) noexcept
    {
        countAndMode = (countAndMode & CountMask) | (on ? UnsignedFlag : 0);
    }
    bool isUnsigned() const noexcept { return countAndMode & UnsignedFlag; }

    void addValue(int64_t value)
    {
        addDelta(value - lastValue);
        lastValue = value;
    }
    void addDelta(int64_t delta);
    // The same as count calls of addDelta(delta).
    void addRun(int64_t delta, uint64_t count);
    // Grows the pending delta by delta and leaves it as a run of one: a longer run first writes
    // out all but its last repeat. Used to extend the last value of a stream of raw values.
    void addToLast(int64_t delta);
    int64_t pending() const noexcept { return pendingDelta; }
    int64_t last() const noexcept { return lastValue; }
    void setLast(int64_t value) noexcept { lastValue = value; }
    uint64_t runCount() const noexcept { return countAndMode & CountMask; }
    // Takes over bytes written earlier (nothing pending) and the running value they ended with.
    void assign(QByteArray bytes, int64_t last) noexcept
    {
        output.swap(bytes);
        pendingDelta = -1;
        lastValue = last;
        countAndMode &= UnsignedFlag;
    }
    // Empties the bytes and makes delta the pending value, a run of one.
    void restartWith(int64_t delta) noexcept
    {
        output.clear();
        pendingDelta = delta;
        countAndMode = (countAndMode & UnsignedFlag) | 1;
    }
    // Writes the pending run; nothing when there is none. It does not forget the run: flush
    // once at the end, then take the bytes.
    void flush();
    // Back to a fresh stream (empty bytes), keeping the mode.
    void reset() noexcept;

    const QByteArray& bytes() const noexcept { return output; }
    QByteArray takeBytes() noexcept
    {
        QByteArray taken;
        taken.swap(output);
        return taken;
    }

private:
    static constexpr uint64_t UnsignedFlag = uint64_t(1) << 63;
    static constexpr uint64_t CountMask = UnsignedFlag - 1;

    QByteArray output;
    int64_t pendingDelta = -1;
    int64_t lastValue = 0;
    uint64_t countAndMode = 0; // repeat count in the low 63 bits, unsigned mode in the top bit
};

// Reads a run-length delta stream. Deltas come back as written: callers of a signed stream
// undo the zigzag mapping with zigzagDecode.
class VarintRunReader
{
public:
    explicit VarintRunReader(const QByteArray& bytes) noexcept : input(bytes), size(bytes.size()) {}

    bool atEnd() const noexcept { return remaining == 0 && offset >= size; }
    // The next delta; 0 once the stream is exhausted.
    int64_t nextDelta();
    // The next delta with how many times in a row it comes (count, at least 1), taken at once;
    // count 0 once the stream is exhausted.
    int64_t nextRun(int64_t& count);

private:
    // Reads the next entry into current and remaining; false at the end.
    bool fill();

    const QByteArray& input;
    int64_t current = 0;
    int64_t remaining = 0;
    int offset = 0;
    int size = 0;
};
