/*
 * Packs an undo group into one byte string and back. writeTo flushes the seven streams, then joins
 * a header of last values and lengths with the payload, compressed when large. readFrom checks
 * that header in full before it replaces the group's contents, and hands the last values back to
 * the delta streams. reverseStreams turns the entry order round on the encoded bytes, without
 * decoding values.
 */
#include "document/UndoGroup.h"

#include "document/ZstdStream.h"

#include <QVarLengthArray>

#include <algorithm>
#include <array>
#include <cstring>

namespace {

constexpr uint32_t ResetWord = 0x7FFFFFFCu; // no name, not stamped

// Length of the prefix varint starting with byte first.
int varintLength(unsigned char first)
{
    // The count of trailing zero bits plus one is the length: 0x04 has two, so three bytes. A zero
    // byte means nine and is tested first, because __builtin_ctz is undefined for 0.
    return first == 0 ? 9 : __builtin_ctz(first) + 1;
}

// Reads one unsigned header value; false when the header ends early.
bool readHeaderValue(const QByteArray& bytes, int& offset, int64_t& value)
{
    if (offset >= bytes.size())
        return false;
    const int needed = varintLength(static_cast<unsigned char>(bytes.at(offset)));
    if (bytes.size() - offset < needed)
        return false;
    value = readPrefixVarint(bytes, offset);
    return true;
}

} // namespace

UndoGroup::UndoGroup()
{
    // Positions and lines keep signed deltas because an action may lie before the previous one;
    // these five hold lengths, counts or numbers that do not fall while recording.
    removals.setUnsigned(true);
    insertions.setUnsigned(true);
    textOffsets.setUnsigned(true);
    lineActions.setUnsigned(true);
    lineCounts.setUnsigned(true);
    reset();
}

void UndoGroup::reset()
{
    word = ResetWord;
    wideNameId = -1;
    actionCount = 0;
    selectionAfter.clear();
    selectionBefore.clear();
    text.clear();
    for (VarintRunWriter* stream : {&positions, &removals, &insertions, &textOffsets, &lineActions, &lines, &lineCounts})
        stream->reset();
    currentAction = 0;
    pendingLines = 0;
    lineShift = 0;
}

void UndoGroup::setNameId(int32_t id)
{
    wideNameId = id;
    // An id outside -256..255 becomes -1 in the nine bits, so 300 reads as none there and survives
    // in wideNameId alone.
    const int32_t field = id >= -256 && id <= 255 ? id : -1;
    word = (word & ~NameMask) | ((uint32_t(field) & 0x1FFu) << 2);
}

void UndoGroup::setMinutes(int32_t minutes)
{
    word = (word & ~MinutesMask) | ((uint32_t(minutes) & 0xFFFFFu) << 11);
}

void UndoGroup::flushLines()
{
    if (pendingLines != 0) {
        // currentAction must still be the number of the action that owns the lines, so the flush
        // comes before the next action is counted.
        lineActions.addValue(currentAction);
        lineCounts.addDelta(pendingLines);
        pendingLines = 0;
    }
    lineShift = 0;
}

void UndoGroup::writeTo(UndoRecord& record)
{
    // The shift by one frees bit 0 for Compressed: mergeable moves from bit 0 to 1, the name from
    // 2 to 3, the minutes from 11 to 12.
    record.flags = ((word & 0x3u) << 1) | (((word >> 2) & 0x1FFu) << UndoRecord::NameShift)
                   | (((word >> 11) & 0xFFFFFu) << UndoRecord::MinutesShift);
    record.nameId = wideNameId;

    // Pending lines go into the streams before those are flushed; the other way round, their
    // entries could be missing from the bytes measured below.
    flushLines();
    for (VarintRunWriter* stream : {&positions, &removals, &insertions, &textOffsets, &lineActions, &lines, &lineCounts})
        stream->flush();

    QByteArray header;
    writePrefixVarint(actionCount, header);
    writePrefixVarint(uint64_t(positions.last()), header);
    writePrefixVarint(uint64_t(textOffsets.last()), header);
    writePrefixVarint(uint64_t(lineActions.last()), header);
    writePrefixVarint(uint64_t(lines.last()), header);
    const std::array<const QByteArray*, 7> front = {&positions.bytes(), &removals.bytes(), &insertions.bytes(),
                                                    &textOffsets.bytes(), &text, &selectionAfter, &selectionBefore};
    for (const QByteArray* part : front)
        writePrefixVarint(uint64_t(part->size()), header);
    const std::array<const QByteArray*, 3> lineParts = {&lineActions.bytes(), &lines.bytes(), &lineCounts.bytes()};
    if (lineActions.bytes().isEmpty()) {
        // This single 0 stands for all three lengths; readFrom sees it in lengths[7] and leaves
        // the last two at 0.
        writePrefixVarint(0, header);
    } else {
        for (const QByteArray* part : lineParts)
            writePrefixVarint(uint64_t(part->size()), header);
    }

    int total = header.size();
    for (const QByteArray* part : front)
        total += part->size();
    for (const QByteArray* part : lineParts)
        total += part->size();

    if (total > PlainLimit) {
        ZstdStream stream(ZstdStream::Compress);
        stream.compress(header);
        for (const QByteArray* part : front)
            stream.compress(*part);
        for (const QByteArray* part : lineParts)
            stream.compress(*part);
        QByteArray packed = stream.finish();
        if (stream.error() == 0) {
            record.bytes = std::move(packed);
            record.flags |= UndoRecord::Compressed;
            return;
        }
    }
    QByteArray plain;
    plain.reserve(total);
    plain += header;
    for (const QByteArray* part : front)
        plain += *part;
    for (const QByteArray* part : lineParts)
        plain += *part;
    record.bytes = std::move(plain);
}

bool UndoGroup::readFrom(UndoRecord& record)
{
    QByteArray plain = record.bytes;
    if (record.isCompressed()) {
        ZstdStream stream(ZstdStream::Decompress);
        plain = stream.decompress(record.bytes);
        if (stream.error() != 0 || !stream.isFrameComplete())
            return false;
    }

    // Validate the whole header before touching the group.
    int offset = 0;
    int64_t count = 0;
    int64_t lastValues[4] = {};
    int64_t lengths[10] = {};
    if (!readHeaderValue(plain, offset, count) || count < 0 || count > UINT32_MAX)
        return false;
    for (int64_t& value : lastValues)
        if (!readHeaderValue(plain, offset, value))
            return false;
    for (int i = 0; i < 8; ++i)
        if (!readHeaderValue(plain, offset, lengths[i]))
            return false;
    if (lengths[7] != 0) {
        for (int i = 8; i < 10; ++i)
            if (!readHeaderValue(plain, offset, lengths[i]))
                return false;
    }
    int64_t available = plain.size() - offset;
    for (int64_t length : lengths) {
        if (length < 0 || length > available)
            return false;
        // Taking each length off the remainder avoids a sum that could overflow: with 100 bytes
        // left, 60 passes and leaves 40, so a following 50 is refused.
        available -= length;
    }

    if (record.isCompressed()) {
        // A record once read stays plain until it is stored again.
        record.bytes = plain;
        record.flags &= ~uint32_t(UndoRecord::Compressed);
    }

    reset();
    const uint32_t flags = record.flags;
    word = ((flags >> 1) & 0x3u) | (((flags >> UndoRecord::NameShift) & 0x1FFu) << 2)
           | (((flags >> UndoRecord::MinutesShift) & 0xFFFFFu) << 11);
    wideNameId = record.nameId;
    actionCount = uint32_t(count);
    currentAction = actionCount;

    // Each call moves offset on, so the calls below must keep the payload order of writeTo.
    auto slice = [&](int index) {
        QByteArray part = plain.mid(offset, int(lengths[index]));
        offset += int(lengths[index]);
        return part;
    };
    positions.assign(slice(0), lastValues[0]);
    removals.assign(slice(1), 0);
    insertions.assign(slice(2), 0);
    textOffsets.assign(slice(3), lastValues[1]);
    text = slice(4);
    selectionAfter = slice(5);
    selectionBefore = slice(6);
    lineActions.assign(slice(7), lastValues[2]);
    lines.assign(slice(8), lastValues[3]);
    lineCounts.assign(slice(9), 0);
    return true;
}

void UndoGroup::reverseStreams()
{
    // Reordering deltas leaves their sum the same, so the last value is passed on as it is.
    for (VarintRunWriter* stream : {&positions, &removals, &insertions, &textOffsets, &lineActions, &lines, &lineCounts})
        stream->assign(reverseRunStream(stream->bytes()), stream->last());
}

QByteArray reverseRunStream(const QByteArray& stream)
{
    const int size = stream.size();
    if (size == 0)
        return stream;
    const auto* data = reinterpret_cast<const unsigned char*>(stream.constData());
    // Entry starts, found front to back; an entry is a varint, optionally 00 and a count.
    QVarLengthArray<int, 64> starts;
    int at = 0;
    // Bytes 03 00 05 07 split into 03 00 05 (value, marker, count) and 07, so the result is 07 03
    // 00 05. The marker is tested only after a whole varint, as a 00 inside one is data.
    while (at < size) {
        starts.append(at);
        at += varintLength(data[at]);
        if (at < size && data[at] == 0) {
            ++at;
            if (at < size)
                at += varintLength(data[at]);
        }
    }
    QByteArray reversed;
    reversed.resize(size);
    char* out = reversed.data();
    int end = size;
    for (int i = starts.size() - 1; i >= 0; --i) {
        const int begin = starts[i];
        // A last entry cut short ends at size, so the copied lengths still add up to exactly size
        // bytes.
        const int length = std::min(end, size) - begin;
        std::memcpy(out, stream.constData() + begin, size_t(length));
        out += length;
        end = begin;
    }
    return reversed;
}
