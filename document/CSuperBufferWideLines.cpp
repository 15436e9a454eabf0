// The line index of a text whose line ends are whole code units of UTF-16 or UTF-32: the
// buffer's line maintenance run over units instead of bytes.

#include "document/BufferHost.h"
#include "document/CSuperBufferBase.h"
#include "document/LineBreakScanner.h"
#include "document/WideLineEnds.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string>

namespace {

constexpr int64_t RescanPiece = int64_t(256) << 10;

} // namespace

const WideLineEnds* CSuperBufferBase::WideEnds() const { return m_host ? m_host->WideEnds() : nullptr; }

char CSuperBufferBase::LineEndAt(const WideLineEnds* wide, int64_t pos) const
{
    return wide ? wide->KindAt(*this, pos) : CharAt(pos);
}

bool CSuperBufferBase::CrLfAt(int64_t pos) const
{
    if (const WideLineEnds* wide = WideEnds())
        return wide->KindAt(*this, pos) == '\r' && wide->KindAt(*this, pos + wide->Width()) == '\n';
    return CharAt(pos) == '\r' && CharAt(pos + 1) == '\n';
}

bool CSuperBufferBase::CompletesCrLf(int64_t pos, const char* text, int64_t len) const
{
    if (len <= 0 || !text)
        return false;
    if (const WideLineEnds* wide = WideEnds()) {
        return wide->First(text, len) == '\n' && wide->KindAt(*this, pos - wide->Width()) == '\r'
            && wide->KindAt(*this, pos) != '\n';
    }
    return text[0] == '\n' && CharAt(pos - 1) == '\r' && CharAt(pos) != '\n';
}

void CSuperBufferBase::ApplyWideLines(const WideLineEnds& wide, const ModificationRecord& record, int64_t line,
                                      int64_t endLine)
{
    const int64_t w = wide.Width();
    const int64_t p = record.position;
    const int64_t ins = record.inserted;
    const int64_t del = record.deleted;
    if (ins > 0 && !record.text)
        return;
    // The same change over whole units: from the unit that holds p to the unit boundary after
    // the deleted bytes, or to the end of the text when the change moves every later boundary
    // (a length that is no whole number of units). The editor only makes changes of whole
    // characters, for which nothing is joined.
    const int64_t start = wide.Floor(p);
    const int64_t stop = (ins - del) % w != 0 ? m_length : std::min(wide.Ceil(p + del), m_length);
    ModificationRecord aligned = record;
    std::string joined;
    if (start != p || stop != p + del) {
        // The index has already moved the later lines: the line of stop comes from the bytes,
        // which have not changed yet.
        if (stop == m_length) {
            endLine = Lines() - 1;
        } else if (stop != p + del) {
            const char ended = wide.KindAt(*this, stop - w);
            if (ended == '\n' || (ended == '\r' && wide.KindAt(*this, stop) != '\n'))
                ++endLine;
        }
        joined.resize(size_t(ins + (p - start) + (stop - p - del)));
        GetRange(joined.data(), start, p - start);
        if (ins > 0)
            std::memcpy(joined.data() + (p - start), record.text, size_t(ins));
        GetRange(joined.data() + (p - start) + ins, p + del, stop - p - del);
        aligned.position = start;
        aligned.deleted = stop - start;
        aligned.inserted = int64_t(joined.size());
        aligned.text = joined.data();
    }
    const char before = wide.KindAt(*this, start - w);
    int64_t insertLine = line;
    if (aligned.deleted > 0)
        insertLine = RemoveDeletedLines(start, aligned.deleted, aligned.inserted, line, endLine, before, &wide);
    if (aligned.inserted > 0
        && (aligned.inserted > UnscannedInsert || before == '\r' || wide.HasLineEnd(aligned.text, aligned.inserted)))
        InsertScanned(aligned, insertLine, before, nullptr, &wide);
}

void CSuperBufferBase::RescanLines()
{
    if (!m_trackLines)
        return;
    RemoveLines(1, Lines() - 1);
    QByteArray stream;
    if (const WideLineEnds* wide = WideEnds()) {
        stream = wide->ScanRange(*this, 0, m_length, false, INT64_MAX);
    } else {
        LineStartsInPieces starts;
        std::unique_ptr<char[]> piece(new char[size_t(RescanPiece)]);
        for (int64_t pos = 0; pos < m_length;) {
            const int64_t got = GetRange(piece.get(), pos, std::min(RescanPiece, m_length - pos));
            if (got <= 0)
                break;
            starts.Add(piece.get(), got);
            pos += got;
        }
        stream = starts.Finish();
    }
    InsertLines(1, stream, false);
}
