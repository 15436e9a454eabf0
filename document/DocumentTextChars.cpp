#include "document/Document.h"

#include "document/DocumentCharset.h"

#include <QByteArray>

#include <algorithm>

namespace {

// The Onigmo character type of white space.
constexpr int SpaceType = 9;

} // namespace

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
