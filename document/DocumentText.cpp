/*
 * Gives access to the document's bytes and to the charset they are read in. Text positions are
 * byte offsets into one buffer. The functions that copy, compare or save a range clamp it to the
 * text first, while the short accessors pass their arguments to the buffer unchecked. Changing the
 * encoding can move line starts, so that path stops the background tasks around a rescan.
 * Snapshots and saving take their codec from the same charset that the encoding calls use.
 */
#include "document/Document.h"

#include "document/CSuperBufferBase.h"
#include "document/DocumentCharset.h"
#include "document/SaveRange.h"
#include "document/Snapshot.h"
#include "document/SplitVector.h"
#include "document/WideLineEnds.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <stdexcept>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

char Document::CharAt(int64_t position) const { return buffer->CharAt(position); }

int64_t Document::GetCharRange(char* destination, int64_t position, int64_t length) const
{
    return buffer->GetRange(destination, position, length);
}

// The returned pointer addresses the byte at blockStart, not the one at position, so a caller adds
// position - blockStart to it. Either output may be null.
const char* Document::BufferBlockAt(int64_t position, int64_t* blockStart, int64_t* blockEnd) const
{
    int64_t start = 0;
    int64_t end = 0;
    const char* block = buffer->BlockAt(position, start, end);
    if (blockStart)
        *blockStart = start;
    if (blockEnd)
        *blockEnd = end;
    return block;
}

int64_t Document::LineStart(int64_t line) const { return buffer->LineStart(line); }
int64_t Document::LineEnd(int64_t line) const { return buffer->LineEnd(line); }
int64_t Document::LineFromPosition(int64_t position) const { return buffer->LineFromPosition(position); }

// Only -1 means the end of the text. In a 10-byte text (4, -1) gives the last 6 bytes, while (4,
// -2) clamps the end to 0, is swapped and gives the first 4.
std::string Document::GetTextRange(int64_t start, int64_t end) const
{
    const int64_t length = Length();
    start = std::clamp<int64_t>(start, 0, length);
    end = end == -1 ? length : std::clamp<int64_t>(end, 0, length);
    if (end < start)
        std::swap(start, end);
    std::string text;
    if (end > start) {
        text.resize(size_t(end - start));
        GetCharRange(text.data(), start, end - start);
    }
    return text;
}

// A negative length means everything from position on, and one past the end is shortened, so the
// result may hold fewer bytes than asked for.
QByteArray Document::TextBytes(int64_t position, int64_t length) const
{
    const int64_t total = Length();
    position = std::clamp<int64_t>(position, 0, total);
    const int64_t available = total - position;
    if (length < 0 || length > available)
        length = available;
    // A byte array holds less than 2 GiB; asking for more is a failure, not a silent cut.
    if (length > INT_MAX)
        throw std::length_error("Document::TextBytes: range too large for a byte array");
    QByteArray bytes(int(length), Qt::Uninitialized);
    GetCharRange(bytes.data(), position, length);
    return bytes;
}

// Appends to the destination. Unlike GetTextRange, a reversed range is not swapped and an end of
// -1 clamps to 0, so both copy nothing.
void Document::CopyRangeInto(SplitVector<char>& destination, int64_t start, int64_t end) const
{
    const int64_t length = Length();
    start = std::clamp<int64_t>(start, 0, length);
    end = std::clamp<int64_t>(end, 0, length);
    const int64_t count = end - start;
    if (count < 1)
        return;
    // Bytes already in the destination count too: with INT_MAX - 10 of them, 10 more fit and 11
    // throw.
    if (count > INT_MAX - int64_t(destination.Length()))
        throw std::length_error("Document::CopyRangeInto: range too large for a gap array");
    char* bytes = destination.InsertValue(destination.Length(), int(count), 0);
    GetCharRange(bytes, start, count);
}

// A reversed range never matches, because its negative length differs from every string size.
bool Document::RangeEquals(int64_t start, int64_t end, const std::string& bytes) const
{
    const int64_t length = Length();
    start = std::clamp<int64_t>(start, 0, length);
    end = std::clamp<int64_t>(end, 0, length);
    if (int64_t(bytes.size()) != end - start)
        return false;
    return buffer->EqualRange(bytes.data(), start, end);
}

// Compares in place, one buffer block at a time, without copying the text. An end before start
// becomes start, which gives a limit of 0 and the result 0.
int64_t Document::CommonPrefixLength(const char* bytes, int64_t length, int64_t start, int64_t end) const
{
    const int64_t total = Length();
    start = std::clamp<int64_t>(start, 0, total);
    end = std::clamp<int64_t>(end, start, total);
    const int64_t limit = std::min(length, end - start);
    if (limit <= 0 || !bytes || bytes[0] != CharAt(start))
        return 0;
    int64_t same = 1;
    while (same < limit) {
        int64_t blockStart = 0;
        int64_t blockEnd = 0;
        const char* block = BufferBlockAt(start + same, &blockStart, &blockEnd);
        const char* text = block + (start + same - blockStart);
        // Stays inside both the limit and the current block. With a block ending at 100, start 90,
        // same 1 and limit 50, the run is 9 bytes and the next round fetches the block at 100.
        const int64_t run = std::min(limit - same, blockEnd - (start + same));
        const char* mine = bytes + same;
        int64_t i = 0;
#if defined(__SSE2__)
        for (; i + 16 <= run; i += 16) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(mine + i));
            // Each equal byte sets one bit, so the lowest clear bit marks the first difference:
            // 0xFFF7 gives 3.
            const unsigned equal = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(a, b)));
            if (equal != 0xFFFFu)
                return same + i + __builtin_ctz(~equal);
        }
#endif
        // Handles the last bytes of a run, fewer than 16 with SSE2, or the whole run without it.
        for (; i < run; ++i) {
            if (text[i] != mine[i])
                return same + i;
        }
        same += run;
    }
    return same;
}

std::unique_ptr<Snapshot> Document::TakeSnapshot()
{
    std::unique_ptr<Snapshot> snapshot = buffer->TakeSnapshot();
    if (snapshot)
        snapshot->SetCodec(Codec());
    return snapshot;
}

const CallbackEncoding* Document::Encoding() const { return charset->encoding; }

QTextCodec* Document::Codec() const { return charset->codec; }

bool Document::SetEncoding(const CallbackEncoding* encoding)
{
    // A text whose line ends change width (a byte, or a whole UTF-16 or UTF-32 unit) has other
    // line starts: they are found again, with the tasks that read them stopped.
    const WideLineEnds* ends = buffer->WideEnds();
    if (!charset->SetEncoding(encoding))
        return false;
    if (buffer->WideEnds() != ends && Length() > 0) {
        const bool restart = groupDepth == 0;
        // This waits for runners already at work, so none of them reads line starts while
        // RescanLines rebuilds them.
        CancelTasks();
        buffer->RescanLines();
        // Inside an undo group the tasks are left stopped here.
        if (restart)
            RestartTasks();
    }
    return true;
}

QString Document::SaveToFile(const QString& path, bool writeByteOrderMark, QTextCodec* codec, int64_t start,
                             int64_t end, bool mayReplaceLinked)
{
    // The range means what GetTextRange makes of it: -1 is the end, a reversed range is swapped.
    const int64_t length = Length();
    start = std::clamp<int64_t>(start, 0, length);
    end = end == -1 ? length : std::clamp<int64_t>(end, 0, length);
    if (end < start)
        std::swap(start, end);
    // saveRange converts through a 1,024,000-byte transfer buffer of its own.
    return saveRange(path, *buffer, start, end, writeByteOrderMark, codec ? codec : Codec(), Codec(),
                     mayReplaceLinked);
}
