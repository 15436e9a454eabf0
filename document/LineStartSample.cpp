/*
 * Thins runs of line starts to a few kept ones and carries them behind a zstd frame. Runs that may
 * keep something reach keepFrom, which fills the two parallel vectors and the line count. appendTo
 * writes these as varints, positions and line numbers as differences, and readFrom takes them back
 * in the same order, so a format change must touch both. The sample has to be the payload's last
 * part.
 */
#include "document/LineStartSample.h"

#include "document/Varint.h"

#include <zstd.h>

#include <algorithm>

namespace {

// One of the sixteen magic numbers zstd reserves for frames its decoder skips.
constexpr uint32_t SampleMagic = 0x184D2A5B;
// A sample holds at most this many kept starts: more means the payload is not one of ours.
constexpr int64_t MostKept = int64_t(1) << 26;

void putLe32(QByteArray& bytes, int at, uint32_t value)
{
    for (int k = 0; k < 4; ++k)
        bytes[at + k] = char(uint8_t(value >> (8 * k)));
}

uint32_t le32(const char* at)
{
    uint32_t value = 0;
    for (int k = 0; k < 4; ++k)
        value |= uint32_t(uint8_t(at[k])) << (8 * k);
    return value;
}

} // namespace

// Steps through the run by jumping from kept line to kept line, so its cost follows the lines
// kept, not count.
void LineStartSample::keepFrom(int64_t before, int64_t delta, int64_t count)
{
    for (int64_t i = 1; i <= count;) {
        const int64_t pos = before + delta * i;
        if (lines < KeptFirst || start.empty() || pos >= start.back() + blockBytes) {
            lineOf.push_back(lines);
            start.push_back(pos);
            ++lines;
            ++i;
            continue;
        }
        // The first later line of the run a block size past the last kept start.
        const int64_t next =
            delta > 0 ? std::min(count + 1, (start.back() + blockBytes - before + delta - 1) / delta) : count + 1;
        lines += next - i;
        i = next;
    }
}

void LineStartSample::appendTo(QByteArray& payload) const
{
    QByteArray body;
    writePrefixVarint(uint64_t(lines), body);
    writePrefixVarint(uint64_t(blockBytes), body);
    writePrefixVarint(uint64_t(start.size()), body);
    int64_t lastLine = 0;
    int64_t lastStart = 0;
    for (size_t k = 0; k < start.size(); ++k) {
        writePrefixVarint(uint64_t(lineOf[k] - lastLine), body);
        writePrefixVarint(uint64_t(start[k] - lastStart), body);
        lastLine = lineOf[k];
        lastStart = start[k];
    }
    const int at = payload.size();
    payload.resize(at + 8);
    putLe32(payload, at, SampleMagic);
    putLe32(payload, at + 4, uint32_t(body.size()));
    payload += body;
}

bool LineStartSample::readFrom(const QByteArray& payload, LineStartSample& sample)
{
    const size_t size = size_t(payload.size());
    const size_t frame = ZSTD_findFrameCompressedSize(payload.constData(), size);
    // The size test comes before le32 so that the eight header bytes are known to exist when the
    // magic is read.
    if (ZSTD_isError(frame) || frame + 8 > size || le32(payload.constData() + frame) != SampleMagic)
        return false;
    const size_t bodySize = le32(payload.constData() + frame + 4);
    if (bodySize != size - frame - 8)
        return false;
    // Wraps the payload's bytes without copying, so body must not outlive payload.
    const QByteArray body = QByteArray::fromRawData(payload.constData() + frame + 8, int(bodySize));
    int offset = 0;
    LineStartSample read(0);
    read.lines = readPrefixVarint(body, offset);
    read.blockBytes = readPrefixVarint(body, offset);
    const int64_t kept = readPrefixVarint(body, offset);
    // Checked before the reserves, so a damaged count cannot ask for a huge allocation.
    if (read.lines < 0 || kept < 0 || kept > std::min(read.lines, MostKept))
        return false;
    read.lineOf.reserve(size_t(kept));
    read.start.reserve(size_t(kept));
    int64_t line = 0;
    int64_t pos = 0;
    for (int64_t k = 0; k < kept; ++k) {
        line += readPrefixVarint(body, offset);
        pos += readPrefixVarint(body, offset);
        read.lineOf.push_back(line);
        read.start.push_back(pos);
    }
    // Kept starts rise strictly and name lines inside the sample; anything else is damage.
    for (int64_t k = 0; k < kept; ++k) {
        if (read.lineOf[size_t(k)] >= read.lines || (k > 0 && (read.lineOf[size_t(k)] <= read.lineOf[size_t(k - 1)]
                                                             || read.start[size_t(k)] <= read.start[size_t(k - 1)])))
            return false;
    }
    if (offset != body.size())
        return false;
    // Assigned only after every check, so a failed read leaves the caller's sample as it was.
    sample = std::move(read);
    return true;
}
