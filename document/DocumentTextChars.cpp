#include "document/Document.h"

#include "document/DocumentCharset.h"

#include <QByteArray>
#include <QTextCodec>

#include <algorithm>

namespace {

// The Onigmo character type of white space.
constexpr int SpaceType = 9;

// The code point of the well-formed UTF-8 sequence at bytes[i], and its length; length 1 and
// code -1 for a byte that starts no well-formed sequence.
int64_t decodeUtf8(const unsigned char* bytes, int64_t size, int64_t i, int& length)
{
    const unsigned char lead = bytes[i];
    length = 1;
    if (lead < 0x80)
        return lead;
    int count = 0;
    uint32_t code = 0;
    uint32_t least = 0;
    if ((lead & 0xE0) == 0xC0) {
        count = 2, code = lead & 0x1F, least = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        count = 3, code = lead & 0x0F, least = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        count = 4, code = lead & 0x07, least = 0x10000;
    } else {
        return -1;
    }
    if (i + count > size)
        return -1;
    for (int k = 1; k < count; ++k) {
        const unsigned char next = bytes[i + k];
        if ((next & 0xC0) != 0x80)
            return -1;
        code = (code << 6) | (next & 0x3F);
    }
    if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return -1;
    length = count;
    return code;
}

void appendUtf8(QByteArray& out, uint32_t code)
{
    if (code < 0x80) {
        out.append(char(code));
    } else if (code < 0x800) {
        out.append(char(0xC0 | (code >> 6)));
        out.append(char(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
        out.append(char(0xE0 | (code >> 12)));
        out.append(char(0x80 | ((code >> 6) & 0x3F)));
        out.append(char(0x80 | (code & 0x3F)));
    } else {
        out.append(char(0xF0 | (code >> 18)));
        out.append(char(0x80 | ((code >> 12) & 0x3F)));
        out.append(char(0x80 | ((code >> 6) & 0x3F)));
        out.append(char(0x80 | (code & 0x3F)));
    }
}

} // namespace

// Case changes of UTF-8 text without a word rule (every mode but title case), decoded here in
// blocks. Changed characters closer than a small gap are written as one replacement, the bytes
// between them rewritten unchanged, so a large selection takes a few modifications.
int64_t Document::ChangeCaseUtf8(int64_t start, int64_t end, int mode)
{
    constexpr int64_t BlockBytes = int64_t(1) << 20;
    constexpr int64_t GapBytes = 4096;
    int64_t change = 0;
    for (int64_t blockStart = start; blockStart < end;) {
        int64_t blockEnd = std::min(end, blockStart + BlockBytes);
        if (blockEnd < end)
            blockEnd = MovePositionOutsideChar(blockEnd, -1, true);
        if (blockEnd <= blockStart)
            blockEnd = std::min(end, blockStart + LenChar(blockStart, true));
        const QByteArray block = TextBytes(blockStart, blockEnd - blockStart);
        const auto* bytes = reinterpret_cast<const unsigned char*>(block.constData());
        const int64_t size = block.size();
        int64_t shift = 0; // of the block's text behind the runs written so far
        int64_t runStart = -1;
        int64_t runEnd = -1;
        QByteArray run;
        bool failed = false;
        auto flush = [&]() {
            if (runStart < 0)
                return;
            if (ReplaceRange(blockStart + shift + runStart, run.size(), run.constData(), runEnd - runStart))
                shift += int64_t(run.size()) - (runEnd - runStart);
            else
                failed = true;
            runStart = -1;
            run.clear();
        };
        for (int64_t i = 0; i < size && !failed;) {
            int length = 1;
            const int64_t code = decodeUtf8(bytes, size, i, length);
            const uint32_t converted = code < 0 ? uint32_t(0) : DocumentCharset::ChangeCaseOf(uint32_t(code), mode);
            if (code >= 0 && converted != uint32_t(code)) {
                if (runStart >= 0 && i - runEnd > GapBytes)
                    flush();
                if (runStart < 0)
                    runStart = runEnd = i;
                run.append(block.constData() + runEnd, int(i - runEnd));
                appendUtf8(run, converted);
                runEnd = i + length;
            }
            i += length;
        }
        flush();
        if (failed)
            break;
        change += shift;
        end += shift;
        blockStart = blockEnd + shift;
    }
    return change;
}

int64_t Document::SkipBlanks(int64_t start, int64_t end, bool forward) const
{
    const int64_t length = Length();
    end = end == -1 ? (forward ? length : 0) : std::clamp<int64_t>(end, 0, length);
    const int64_t from = MovePositionOutsideChar(std::clamp<int64_t>(start, 0, length), -1, false);
    // Backwards the character before the start is the first one tested.
    int64_t pos = forward ? from : charset->CharHead(std::max<int64_t>(from - 1, 0), false);
    for (;;) {
        if (!charset->IsCodeCtype(charset->ContainingCodePoint(pos), SpaceType)) {
            if (forward)
                break;
            pos = std::min(pos + charset->EncodingCharLength(pos), from);
            break;
        }
        if (forward ? pos >= end : pos <= end)
            break;
        pos = forward ? pos + charset->EncodingCharLength(pos) : charset->CharHead(pos - 1, false);
    }
    return std::clamp<int64_t>(pos, 0, length);
}

bool Document::IsLineBlank(int64_t line) const
{
    int64_t start = LineStart(line);
    int64_t end = LineStart(line + 1);
    if (end < start)
        std::swap(start, end);
    return SkipBlanks(start, end, true) == end;
}

bool Document::IsRangeBlank(int64_t a, int64_t b) const
{
    if (b < a)
        std::swap(a, b);
    return SkipBlanks(a, b, true) == b;
}

int64_t Document::ChangeCase(int64_t start, int64_t end, int mode)
{
    start = MovePositionOutsideChar(start, -1, true);
    end = MovePositionOutsideChar(end, -1, true);
    if (end < start)
        std::swap(start, end);
    if (mode != 2 && Codec() && Codec()->mibEnum() == 106)
        return ChangeCaseUtf8(start, end, mode);
    // Neighbouring changed characters are replaced as one run, so a large selection makes a few
    // modifications instead of one per character. A run is capped to bound the copy it holds.
    constexpr int64_t MaxRunBytes = int64_t(1) << 24;
    int64_t change = 0;
    int64_t runStart = -1;
    int64_t runOldLength = 0;
    QByteArray runBytes;
    // Writes the pending run; the text after it moves by the returned change of length.
    auto flush = [&]() -> int64_t {
        if (runStart < 0)
            return 0;
        const int64_t delta = int64_t(runBytes.size()) - runOldLength;
        const bool replaced = ReplaceRange(runStart, runBytes.size(), runBytes.constData(), runOldLength);
        runStart = -1;
        runOldLength = 0;
        runBytes.clear();
        if (!replaced)
            return INT64_MIN;
        change += delta;
        return delta;
    };
    for (int64_t position = start; position < end;) {
        const int64_t length = LenChar(position, true);
        const QByteArray bytes = TextBytes(position, length);
        const bool titled =
            mode != 2 || (IsWordCharAt(position) && (position == start || IsWordStartAt(position, true)));
        const QByteArray converted = charset->ChangeCase(bytes, titled ? mode : 0);
        if (converted != bytes) {
            if (runStart < 0)
                runStart = position;
            runBytes.append(converted);
            runOldLength += length;
        }
        position += length;
        if (runStart >= 0 && (converted == bytes || runOldLength >= MaxRunBytes || position >= end)) {
            const int64_t delta = flush();
            if (delta == INT64_MIN)
                break;
            // A converted character may be longer or shorter: the range's end moves with it.
            position += delta;
            end += delta;
        }
    }
    return change;
}
