/*
 * Packs 64-bit integers into one to nine bytes and builds run-length delta streams from them. The
 * writer holds back one run, a delta with its repeat count, and writes it when a different delta
 * arrives, the last delta is extended or flush is called, so its bytes lack the latest run until
 * then. The reader loads one entry at a time into current and remaining and hands it out singly or
 * whole.
 */
#include "document/Varint.h"

#include <QtEndian>

#include <algorithm>
#include <cstring>

void writePrefixVarint(uint64_t value, QByteArray& bytes)
{
    // The | 1 gives zero a bit length of 1; __builtin_clzll has no defined result for 0.
    const int bits = 64 - __builtin_clzll(value | 1);
    const int at = bytes.size();
    if (bits > 56) {
        bytes.resize(at + 9);
        char* out = bytes.data() + at;
        out[0] = 0;
        qToLittleEndian(value, out + 1);
        return;
    }
    // For 300, bits is 9 and k is 1, so encoded is 601 << 1 = 1202, stored as B2 04. At 56 bits k
    // is 7 and the shifted value exactly fills the 64 bits.
    const int k = (bits - 1) / 7;
    const uint64_t encoded = qToLittleEndian(((value << 1) | 1) << k);
    bytes.resize(at + k + 1);
    std::memcpy(bytes.data() + at, &encoded, size_t(k) + 1);
}

int64_t readPrefixVarint(const QByteArray& bytes, int& offset)
{
    const int size = bytes.size();
    if (offset < 0 || offset >= size) {
        offset = size;
        return 0;
    }
    const unsigned char* data = reinterpret_cast<const unsigned char*>(bytes.constData()) + offset;
    const int available = size - offset;
    const unsigned first = data[0];
    if (first == 0) {
        uint64_t value = 0;
        for (int i = 0; i < 8 && 1 + i < available; ++i)
            value |= uint64_t(data[1 + i]) << (8 * i);
        offset = std::min(offset + 9, size);
        return int64_t(value);
    }
    // B2 has one trailing zero bit, so k is 1 and two bytes are used; 1202 >> 2 gives back 300.
    const int k = __builtin_ctz(first);
    uint64_t raw = 0;
    if (available >= 8) {
        // One load for the whole varint (at most 8 bytes in this form).
        raw = qFromLittleEndian<quint64>(data);
        // With k = 7 all 8 bytes belong to the varint, and the mask would need an undefined shift
        // by 64.
        if (k < 7)
            raw &= (uint64_t(1) << (8 * (k + 1))) - 1;
    } else {
        for (int i = 0; i <= k && i < available; ++i)
            raw |= uint64_t(data[i]) << (8 * i);
    }
    offset = std::min(offset + k + 1, size);
    return int64_t(raw >> (k + 1));
}

void VarintRunWriter::addDelta(int64_t delta)
{
    const uint64_t count = countAndMode & CountMask;
    if (delta == pendingDelta) {
        countAndMode = (countAndMode & UnsignedFlag) | (count + 1);
        return;
    }
    flush();
    pendingDelta = delta;
    countAndMode = (countAndMode & UnsignedFlag) | 1;
}

void VarintRunWriter::addRun(int64_t delta, uint64_t count)
{
    if (count == 0)
        return;
    const uint64_t pending = countAndMode & CountMask;
    if (pending > 0 && delta == pendingDelta) {
        countAndMode = (countAndMode & UnsignedFlag) | (pending + count);
        return;
    }
    flush();
    pendingDelta = delta;
    countAndMode = (countAndMode & UnsignedFlag) | count;
}

void VarintRunWriter::addToLast(int64_t delta)
{
    const uint64_t count = countAndMode & CountMask;
    // Three pending 5s extended by 2 become two 5s written out and a single pending 7.
    if (count > 1) {
        countAndMode = (countAndMode & UnsignedFlag) | (count - 1);
        flush();
    }
    pendingDelta += delta;
    countAndMode = (countAndMode & UnsignedFlag) | 1;
}

void VarintRunWriter::flush()
{
    const uint64_t count = countAndMode & CountMask;
    if (count == 0)
        return;
    writePrefixVarint(isUnsigned() ? uint64_t(pendingDelta) : zigzagEncode(pendingDelta), output);
    if (count > 1) {
        output.append('\0');
        writePrefixVarint(count, output);
    }
}

void VarintRunWriter::reset() noexcept
{
    output.clear();
    pendingDelta = -1;
    lastValue = 0;
    countAndMode &= UnsignedFlag;
}

bool VarintRunReader::fill()
{
    if (offset >= size)
        return false;
    current = readPrefixVarint(input, offset);
    remaining = 1;
    if (offset < size && input.at(offset) == '\0') {
        ++offset;
        remaining = readPrefixVarint(input, offset);
        if (remaining <= 0)
            remaining = 1; // a damaged count still yields the delta once
    }
    return true;
}

int64_t VarintRunReader::nextDelta()
{
    if (remaining == 0 && !fill())
        return 0;
    --remaining;
    return current;
}

int64_t VarintRunReader::nextRun(int64_t& count)
{
    if (remaining == 0 && !fill()) {
        count = 0;
        return 0;
    }
    // Takes what is left of the run: after one nextDelta on a run of three, count is 2.
    count = remaining;
    remaining = 0;
    return current;
}
